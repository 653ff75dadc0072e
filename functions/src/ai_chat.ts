import { HttpsError, onCall } from "firebase-functions/v2/https";
import { isMap, isMember, refuse } from "./shared";

const kNotMember = "ما عندك صلاحية تستخدم المساعد بهذا المحل.";
const kBadRequest = "بيانات الطلب غير صالحة";
const kNotConfigured =
  "المساعد الذكي غير مفعّل على هذا الجهاز — لازم تنضبط خدمة الذكاء الاصطناعي بإعدادات النظام. باقي التطبيق يشتغل عادي.";
const kRequestKeys = new Set([
  "shopId", "message", "history", "requestId", "audioBase64", "audioMime", "imageBase64", "imageMime",
]);
const kMaxRequestId = 128;

function badRequest(why: string): never {
  console.info(`refused a request: ${why}`);
  refuse("invalid-argument", kBadRequest);
}

function checkAttachment(data: Record<string, unknown>, dataKey: string, mimeKey: string, accepts: (mime: string) => boolean) {
  const hasData = dataKey in data;
  const hasMime = mimeKey in data;
  if (!hasData && !hasMime) return;
  const bytes = data[dataKey];
  const mime = data[mimeKey];
  if (!hasData || !hasMime || typeof bytes !== "string" || typeof mime !== "string" || bytes === "")
    badRequest("an attachment without its data or media type");
  if (!/^[A-Za-z0-9+/]*={0,2}$/.test(bytes) || bytes.length % 4 !== 0) badRequest("an attachment is not Base64");
  if (!accepts(mime.trim().toLowerCase())) badRequest("an attachment of another media type");
}

// The assistant's turn: the request checked and the caller's membership checked on the server.
// No model service is set up for the deployed function, so a member's turn answers "unavailable"
// as the embedded assistant does without one.
export const aiChat = onCall(async (request) => {
  if (!request.auth?.uid) throw new HttpsError("unauthenticated", kNotMember);
  const data = request.data;
  if (!isMap(data)) badRequest("the data is not a map");
  for (const key of Object.keys(data)) if (!kRequestKeys.has(key)) badRequest("an unknown member");
  const { shopId, message, requestId, history } = data;
  if (typeof shopId !== "string" || shopId === "" || shopId.includes("/")) badRequest("no shop id");
  if (typeof message !== "string") badRequest("no message");
  if (typeof requestId !== "string" || requestId === "" || requestId.length > kMaxRequestId) badRequest("no request id");
  if (!Array.isArray(history)) badRequest("no history");
  for (const entry of history) {
    if (!isMap(entry)) badRequest("a history entry is not a map");
    if (typeof entry.text !== "string" || (entry.role !== "user" && entry.role !== "model"))
      badRequest("a history entry of another shape");
  }
  checkAttachment(data, "audioBase64", "audioMime", (m) => m.startsWith("audio/"));
  checkAttachment(data, "imageBase64", "imageMime", (m) => m.startsWith("image/") || m === "application/pdf");
  if (!(await isMember(shopId, request.auth.uid))) refuse("permission-denied", kNotMember);
  refuse("unavailable", kNotConfigured);
});
