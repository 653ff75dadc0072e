import { FieldValue, Timestamp } from "firebase-admin/firestore";
import { HttpsError, onCall } from "firebase-functions/v2/https";
import { allTools, cleanedInvoice, kLowStock, kReportInvoice, kTodaySales, systemPrompt } from "./assistant_tools";
import {
  configuredModel,
  type ModelAnswer,
  type ModelAttachment,
  ModelError,
  type ModelMessage,
  modelApiKey,
  OpenAiCompatibleModel,
} from "./assistant_model";
import { db, isMap, isMember, refuse } from "./shared";

const kNotConfigured =
  "المساعد الذكي غير مفعّل على هذا الجهاز — لازم تنضبط خدمة الذكاء الاصطناعي بإعدادات النظام. باقي التطبيق يشتغل عادي.";
const kNotReachable = "ما كدرت أوصل لخدمة الذكاء الاصطناعي — حاول بعد شوي.";
const kRefused = "خدمة الذكاء الاصطناعي رفضت الطلب — راجع إعدادات الخدمة بإعدادات النظام.";
const kUnreadable = "ما فهمت رد خدمة الذكاء الاصطناعي — حاول مرة ثانية.";
const kNotMember = "ما عندك صلاحية تستخدم المساعد بهذا المحل.";
const kExhausted = "خلصت نقاط المساعد الذكي لهذا الشهر — ترجع تتجدد ببداية الشهر الجاي.";
const kBadRequest = "بيانات الطلب غير صالحة";

const kTextTurnPoints = 1;
const kVoiceTurnPoints = 2;
const kInvoiceTurnPoints = 5;
const kDefaultMonthlyCap = 600;
const kMaxHistory = 10;
const kLowStockListed = 20;
const kDefaultLowStockThreshold = 5;
const kRepeatWindowMillis = 15 * 60 * 1000;
const kDayMillis = 24 * 3600 * 1000;
const kIraqOffsetMillis = 3 * 3600 * 1000;
const kMaxRequestId = 128;

const kRequestKeys = new Set([
  "shopId", "message", "history", "requestId", "audioBase64", "audioMime", "imageBase64", "imageMime",
]);

function badRequest(why: string): never {
  console.info(`refused a request: ${why}`);
  refuse("invalid-argument", kBadRequest);
}

const numberOf = (value: unknown): number | undefined =>
  typeof value === "number" && Number.isFinite(value) ? value : undefined;

// One turn as the request gave it, checked.
type Turn = {
  uid: string;
  shopId: string;
  message: string;
  history: ModelMessage[];
  requestId: string;
  audio?: Buffer;
  image?: ModelAttachment;
};

const pointsOf = (turn: Turn) => (turn.image ? kInvoiceTurnPoints : turn.audio ? kVoiceTurnPoints : kTextTurnPoints);

function attachment(data: Record<string, unknown>, dataKey: string, mimeKey: string): { bytes: Buffer; mime: string } | undefined {
  const hasData = dataKey in data;
  const hasMime = mimeKey in data;
  if (!hasData && !hasMime) return undefined;
  const bytes = data[dataKey];
  const mime = data[mimeKey];
  if (!hasData || !hasMime || typeof bytes !== "string" || typeof mime !== "string" || bytes === "")
    badRequest("an attachment without its data or media type");
  if (!/^[A-Za-z0-9+/]*={0,2}$/.test(bytes) || bytes.length % 4 !== 0) badRequest("an attachment is not Base64");
  const decoded = Buffer.from(bytes, "base64");
  if (decoded.length === 0) badRequest("an attachment is not Base64");
  return { bytes: decoded, mime: mime.trim().toLowerCase() };
}

function readTurn(uid: string, data: unknown): Turn {
  if (!isMap(data)) badRequest("the data is not a map");
  for (const key of Object.keys(data)) if (!kRequestKeys.has(key)) badRequest("an unknown member");
  const { shopId, message, requestId, history } = data;
  if (typeof shopId !== "string" || shopId === "" || shopId.includes("/")) badRequest("no shop id");
  if (typeof message !== "string") badRequest("no message");
  if (typeof requestId !== "string" || requestId === "" || requestId.length > kMaxRequestId) badRequest("no request id");
  if (!Array.isArray(history)) badRequest("no history");
  const turn: Turn = { uid, shopId, message, requestId, history: [] };
  for (const entry of history) {
    if (!isMap(entry)) badRequest("a history entry is not a map");
    if (typeof entry.text !== "string" || (entry.role !== "user" && entry.role !== "model"))
      badRequest("a history entry of another shape");
    turn.history.push({ role: entry.role === "user" ? "user" : "assistant", text: entry.text });
  }
  // The model hears the last few messages only.
  turn.history = turn.history.slice(-kMaxHistory);
  const audio = attachment(data, "audioBase64", "audioMime");
  if (audio) {
    if (!audio.mime.startsWith("audio/")) badRequest("a recording of another media type");
    turn.audio = audio.bytes;
  }
  const image = attachment(data, "imageBase64", "imageMime");
  if (image) {
    if (!image.mime.startsWith("image/") && image.mime !== "application/pdf") badRequest("a picture of another media type");
    turn.image = { bytes: image.bytes, mimeType: image.mime };
  }
  return turn;
}

// "yyyy-MM" of the instant in UTC: the month the points count in.
const monthKey = (millis: number) => new Date(millis).toISOString().slice(0, 7);
const iraqDate = (millis: number) => new Date(millis + kIraqOffsetMillis).toISOString().slice(0, 10);

async function todaySales(shopId: string, currency: string) {
  const now = Date.now();
  const start = Math.floor((now + kIraqOffsetMillis) / kDayMillis) * kDayMillis - kIraqOffsetMillis;
  const sales = await db()
    .collection(`shops/${shopId}/sales`)
    .where("createdAt", ">=", Timestamp.fromMillis(start))
    .where("createdAt", "<", Timestamp.fromMillis(start + kDayMillis))
    .get();
  let total = 0;
  for (const sale of sales.docs) total += numberOf(sale.get("totalInPrimaryCurrency")) ?? 0;
  return { date: iraqDate(now), salesCount: sales.size, total, currency };
}

async function lowStockProducts(shopId: string) {
  const products = await db().collection(`shops/${shopId}/products`).get();
  const low: { name: string; stock: number; threshold: number }[] = [];
  for (const product of products.docs) {
    const data = product.data();
    if (data.isDeleted === true || typeof data.name !== "string") continue;
    const stock = numberOf(data.stock);
    const threshold = numberOf(data.lowStockThreshold) ?? kDefaultLowStockThreshold;
    if (stock !== undefined && stock <= threshold) low.push({ name: data.name, stock, threshold });
  }
  low.sort((a, b) => (a.stock !== b.stock ? a.stock - b.stock : a.name < b.name ? -1 : a.name > b.name ? 1 : 0));
  return { products: low.slice(0, kLowStockListed), count: low.length };
}

async function answerTurn(turn: Turn): Promise<Record<string, unknown>> {
  const settings = configuredModel();
  if (!settings) refuse("unavailable", kNotConfigured);

  const shop = await db().doc(`shops/${turn.shopId}`).get();
  const shopData = shop.data() ?? {};
  const storedCap = numberOf(shopData.aiMonthlyPointCap);
  const cap = storedCap !== undefined ? Math.trunc(storedCap) : kDefaultMonthlyCap;
  const now = Date.now();
  const usage = db().doc(`shops/${turn.shopId}/ai_usage/${monthKey(now)}`);
  const used = Math.trunc(numberOf((await usage.get()).get("points")) ?? 0);
  if (used >= cap) refuse("resource-exhausted", kExhausted);

  const shopName = typeof shopData.name === "string" ? shopData.name : "";
  const currency =
    typeof shopData.primaryCurrency === "string" && shopData.primaryCurrency !== "" ? shopData.primaryCurrency : "IQD";

  let said: ModelAnswer;
  try {
    said = await new OpenAiCompatibleModel(settings).answer({
      systemPrompt: systemPrompt(shopName, currency, iraqDate(now)),
      history: turn.history,
      text: turn.message,
      pictures: turn.image ? [turn.image] : [],
      soundWav: turn.audio,
      tools: allTools(),
      readTools: [kTodaySales, kLowStock],
      // The read tools take nothing from the model: the shop is the caller's, checked above.
      answerReadTool: (name) => (name === kTodaySales ? todaySales(turn.shopId, currency) : lowStockProducts(turn.shopId)),
    });
  } catch (e) {
    if (!(e instanceof ModelError)) throw e;
    console.warn(`the model gave no answer: ${e.message}`);
    if (e.failure === "unreadable") refuse("internal", kUnreadable);
    if (e.failure === "refused" && e.httpStatus < 500 && e.httpStatus !== 429) refuse("unavailable", kRefused);
    refuse("unavailable", kNotReachable);
  }

  const actions: { tool: string; args: Record<string, unknown> }[] = [];
  let invoice: Record<string, unknown> | undefined;
  for (const call of said.toolCalls) {
    if (call.name === kReportInvoice) {
      invoice = cleanedInvoice(call.arguments);
      continue;
    }
    // Any other name is a proposal, the five known ones and unknown ones alike: the owner's
    // confirmation refuses what the machine cannot carry out.
    actions.push({ tool: call.name, args: call.arguments });
  }

  // Charged once the model answered, never for a failed turn.
  const points = pointsOf(turn);
  await usage.set({ points: FieldValue.increment(points) }, { merge: true });
  const usedNow = Math.trunc(numberOf((await usage.get()).get("points")) ?? used + points);
  console.info(
    `turn answered: ${said.text.length} characters, ${actions.length} proposals, ${invoice ? "an invoice" : "no invoice"}, ${points} points`,
  );
  const result: Record<string, unknown> = { text: said.text, pendingActions: actions, quota: { used: usedNow, cap } };
  if (invoice) result.parsedInvoice = invoice;
  return result;
}

// Answers of this instance, by shop, caller and request id, for a client's retry. An instance
// keeps its own: a retry that reaches another instance is asked and charged again.
const answers = new Map<string, { answer: Record<string, unknown>; atMillis: number }>();
const running = new Map<string, Promise<unknown>>();

function forgetOldAnswers() {
  const oldest = Date.now() - kRepeatWindowMillis;
  for (const [key, remembered] of answers) if (remembered.atMillis < oldest) answers.delete(key);
}

// One assistant turn of a shop's member, answered by the configured model. It checks the caller
// and the month's allowance, asks the model with the shop's tools, runs only the two read tools
// itself, and answers the model's actions as proposals: the owner confirms them on the machine,
// and nothing here writes to the shop but the month's points. Without a model address every
// member's turn answers "unavailable" at once.
export const aiChat = onCall({ secrets: [modelApiKey], timeoutSeconds: 120 }, async (request) => {
  if (!request.auth?.uid) throw new HttpsError("unauthenticated", kNotMember);
  const turn = readTurn(request.auth.uid, request.data);
  if (!(await isMember(turn.shopId, turn.uid))) refuse("permission-denied", kNotMember);

  // A client's retry carries the same id: it waits for the first run and gets its answer.
  const key = `${turn.shopId}\n${turn.uid}\n${turn.requestId}`;
  while (running.has(key)) await running.get(key)!.catch(() => undefined);
  forgetOldAnswers();
  const remembered = answers.get(key);
  if (remembered) {
    console.info("a repeated turn gets its first answer");
    return remembered.answer;
  }
  const work = answerTurn(turn);
  running.set(key, work);
  try {
    const answer = await work;
    answers.set(key, { answer, atMillis: Date.now() });
    return answer;
  } finally {
    running.delete(key);
  }
});
