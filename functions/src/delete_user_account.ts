import type { DocumentReference } from "firebase-admin/firestore";
import { getStorage } from "firebase-admin/storage";
import { onCall } from "firebase-functions/v2/https";
import { descendants } from "./shop_documents";
import { auth, db, hasStorage, isMap, isValidSegment, kBadRequest, namedCaller, ownedShop, refuse } from "./shared";

const kNotAllowed = "فقط صاحب المتجر يقدر يحذف الحساب";
// The platform takes at most this many writes in one commit.
const kBatchSize = 450;

// The owner deletes the shop whole: its documents, public copies, files, its employees' accounts
// and the owner's own account. Everything is read before the first deletion.
export const deleteUserAccount = onCall(async (request) => {
  const caller = namedCaller(request);
  if (!caller) refuse("permission-denied", kNotAllowed);
  if (!isMap(request.data)) refuse("invalid-argument", kBadRequest);
  const shopId = request.data.shopId;
  if (!isValidSegment(shopId)) refuse("permission-denied", kNotAllowed);
  // The owner alone: an employee record, a manager's included, gives no right to this.
  if (!(await ownedShop(shopId, caller.uid))) refuse("permission-denied", kNotAllowed);

  const shopRef = db().doc(`shops/${shopId}`);
  const below = await descendants(shopRef);
  const documents: DocumentReference[] = below.map((d) => d.ref);
  const employees = below
    .filter((d) => d.ref.parent.path === `shops/${shopId}/employees` && d.id !== caller.uid)
    .map((d) => d.id);
  const publicCopies = new Map<string, DocumentReference>();
  const ownCopy = db().doc(`public_shops/${shopId}`);
  if ((await ownCopy.get()).exists) publicCopies.set(ownCopy.path, ownCopy);
  for (const copy of (await db().collection("public_shops").where("shopId", "==", shopId).get()).docs)
    publicCopies.set(copy.ref.path, copy.ref);
  documents.push(...publicCopies.values(), shopRef);
  const bucket = hasStorage() ? getStorage().bucket() : undefined;
  const files = bucket ? (await bucket.getFiles({ prefix: `shops/${shopId}/` }))[0] : [];

  let deleted = 0;
  let step = "documents";
  try {
    for (let start = 0; start < documents.length; start += kBatchSize) {
      const batch = db().batch();
      const part = documents.slice(start, start + kBatchSize);
      for (const ref of part) batch.delete(ref);
      await batch.commit();
      deleted += part.length;
    }
    step = "files";
    for (const file of files) await file.delete();
    step = "accounts";
    for (const uid of employees) await auth().deleteUser(uid).catch(ignoreMissingUser);
    await auth().deleteUser(caller.uid);
  } catch (e) {
    console.warn(`deleting shop ${shopId} stopped at the ${step}:`, e);
    if (deleted === 0 && step === "documents") throw e;
    return { ok: false, partial: true, message: String((e as Error).message ?? e) };
  }
  console.info(`shop ${shopId} deleted: ${deleted} documents, ${files.length} files, ${employees.length + 1} accounts`);
  return { ok: true, deletedDocCount: deleted };
});

function ignoreMissingUser(e: unknown) {
  if ((e as { code?: string }).code !== "auth/user-not-found") throw e;
}
