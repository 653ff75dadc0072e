import type { DocumentReference, DocumentSnapshot } from "firebase-admin/firestore";
import { db } from "./shared";

// Every stored document below a document, at any depth (a missing document that only holds
// subcollections is walked through, not counted).
export async function descendants(parent: DocumentReference): Promise<DocumentSnapshot[]> {
  const found: DocumentSnapshot[] = [];
  for (const collection of await parent.listCollections()) {
    const refs = await collection.listDocuments();
    for (let at = 0; at < refs.length; at += 300) {
      const part = refs.slice(at, at + 300);
      const snapshots = part.length ? await db().getAll(...part) : [];
      for (const snapshot of snapshots) if (snapshot.exists) found.push(snapshot);
    }
    for (const ref of refs) found.push(...(await descendants(ref)));
  }
  return found;
}
