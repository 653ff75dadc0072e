import { FieldValue, type DocumentReference } from "firebase-admin/firestore";
import { HttpsError, onCall } from "firebase-functions/v2/https";
import { db, isAdministrator, isMap, isValidSegment, namedCaller, refuse } from "./shared";

const kProductFields = [
  "name", "description", "pricesIqd", "pricesUsd", "imageUrls", "stock", "unit", "categoryId", "category",
  "hasVariants", "isOnSale", "discountPercentage",
];
const kVariantFields = ["sku", "attributes", "pricesIqd", "imageUrls", "stock"];
const kWritesPerCommit = 450;

function copyFields(from: Record<string, unknown>, to: Record<string, unknown>, keys: string[]) {
  for (const key of keys) if (from[key] !== undefined && from[key] !== null) to[key] = from[key];
}

type Write = { ref: DocumentReference; data?: Record<string, unknown> };

// A platform administrator rebuilds a shop's public copies of its products and variants from the
// products as they stand: what is there now goes first, so a product hidden since the last
// rebuild does not stay public.
export const backfillPublicMirrors = onCall(async (request) => {
  if (!request.auth) throw new HttpsError("unauthenticated", "Unauthenticated");
  const caller = namedCaller(request);
  if (!caller || !(await isAdministrator(caller.uid, caller.claims)))
    refuse("permission-denied", "Only platform administrators may rebuild public mirrors.");
  const shopId = isMap(request.data) ? request.data.shopId : undefined;
  if (!isValidSegment(shopId)) refuse("invalid-argument", "shopId is required.");
  if (!(await db().doc(`shops/${shopId}`).get()).exists) refuse("not-found", "No such shop.");

  const writes: Write[] = [];
  for (const collection of ["public_products", "public_variants"])
    for (const ref of await db().collection(`shops/${shopId}/${collection}`).listDocuments()) writes.push({ ref });
  let products = 0;
  const categories = new Set<string>();
  for (const doc of (await db().collection(`shops/${shopId}/products`).get()).docs) {
    const p = doc.data();
    if (p.isDeleted === true || p.showInOnlineStore === false) continue;
    const copy: Record<string, unknown> = { shopId, updatedAt: FieldValue.serverTimestamp() };
    copyFields(p, copy, kProductFields);
    writes.push({ ref: db().doc(`shops/${shopId}/public_products/${doc.id}`), data: copy });
    ++products;
    const category = p.categoryId ?? p.category;
    if (typeof category === "string" && category !== "") categories.add(category);
    for (const variant of (await doc.ref.collection("variants").get()).docs) {
      const v = variant.data();
      if (v.isActive === false) continue;
      const mirror: Record<string, unknown> = { shopId, productId: doc.id, updatedAt: FieldValue.serverTimestamp() };
      copyFields(v, mirror, kVariantFields);
      writes.push({ ref: db().doc(`shops/${shopId}/public_variants/${variant.id}`), data: mirror });
    }
  }
  // A deletion followed by a set of the same document is one set in the end.
  for (let at = 0; at < writes.length; at += kWritesPerCommit) {
    const batch = db().batch();
    for (const w of writes.slice(at, at + kWritesPerCommit)) {
      if (w.data) batch.set(w.ref, w.data);
      else batch.delete(w.ref);
    }
    await batch.commit();
  }
  console.info(`public mirrors of ${shopId} rebuilt: ${products} products`);
  return { success: true, stats: { products, categories: categories.size } };
});
