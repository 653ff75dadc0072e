import { randomUUID } from "node:crypto";
import { Timestamp } from "firebase-admin/firestore";
import { getStorage } from "firebase-admin/storage";
import { onCall } from "firebase-functions/v2/https";
import { descendants } from "./shop_documents";
import { hasStorage, isMap, isValidSegment, kBadRequest, namedCaller, ownedShop, refuse } from "./shared";
import { zipOf } from "./zip";

const kNotAllowed = "فقط صاحب المتجر يقدر يصدّر البيانات";
const kTooSoon = "تم التصدير مؤخراً — جرّب بعد 24 ساعة";
const kLifetimeMillis = 24 * 60 * 60 * 1000;

// A stored value as JSON: times as ISO text, bytes as Base64, anything else as itself.
function toJson(value: unknown): unknown {
  if (value instanceof Timestamp) return value.toDate().toISOString();
  if (Buffer.isBuffer(value) || value instanceof Uint8Array) return Buffer.from(value).toString("base64");
  if (Array.isArray(value)) return value.map(toJson);
  if (isMap(value)) return Object.fromEntries(Object.entries(value).map(([k, v]) => [k, toJson(v)]));
  return value ?? null;
}

// The owner's copy of the shop: one file per collection below the shop, each holding its
// documents by their paths below the shop, in a ZIP the owner downloads for a day.
export const exportUserData = onCall(async (request) => {
  const caller = namedCaller(request);
  if (!caller) refuse("permission-denied", kNotAllowed);
  if (!isMap(request.data)) refuse("invalid-argument", kBadRequest);
  const shopId = request.data.shopId;
  if (!isValidSegment(shopId)) refuse("permission-denied", kNotAllowed);
  const shop = await ownedShop(shopId, caller.uid);
  if (!shop) refuse("permission-denied", kNotAllowed);
  if (!hasStorage()) refuse("unavailable", "No file store is running beside the functions.");

  const bucket = getStorage().bucket();
  const folder = `shops/${shopId}/exports/`;
  const now = Date.now();
  let recent = false;
  for (const file of (await bucket.getFiles({ prefix: folder }))[0]) {
    const made = Number(file.name.slice(folder.length).split(".")[0]);
    if (Number.isFinite(made) && now - made < kLifetimeMillis) {
      recent = true;
      continue;
    }
    await file.delete().catch((e) => console.warn(`an expired export was not deleted: ${file.name}`, e));
  }
  if (recent) refuse("resource-exhausted", kTooSoon);

  const collections = new Map<string, Record<string, unknown>>();
  collections.set("shop.json", { [shopId]: toJson(shop.data()) });
  const prefix = `shops/${shopId}/`;
  for (const doc of await descendants(shop.ref)) {
    const fileName = doc.ref.parent.path.slice(prefix.length).replaceAll("/", ".") + ".json";
    const entries = collections.get(fileName) ?? {};
    entries[doc.ref.path.slice(prefix.length)] = toJson(doc.data());
    collections.set(fileName, entries);
  }
  const files = new Map([...collections].map(([name, content]) => [name, Buffer.from(JSON.stringify(content, null, 4))]));
  const objectPath = `${folder}${now}.zip`;
  const token = randomUUID();
  await bucket.file(objectPath).save(zipOf(files), {
    contentType: "application/zip",
    metadata: { metadata: { firebaseStorageDownloadTokens: token } },
  });
  console.info(`export of shop ${shopId} with ${files.size} files`);
  const host = process.env.FIREBASE_STORAGE_EMULATOR_HOST
    ? `http://${process.env.FIREBASE_STORAGE_EMULATOR_HOST}`
    : "https://firebasestorage.googleapis.com";
  return {
    downloadUrl: `${host}/v0/b/${bucket.name}/o/${encodeURIComponent(objectPath)}?alt=media&token=${token}`,
  };
});
