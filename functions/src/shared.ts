// What every function shares: the Admin SDK's handles, the caller's checks done on the server
// (never trusted from the request) and the reading of request members.
import { getApps, initializeApp } from "firebase-admin/app";
import { getAuth } from "firebase-admin/auth";
import { FieldValue, getFirestore } from "firebase-admin/firestore";
import { HttpsError, type CallableRequest } from "firebase-functions/v2/https";

import { setGlobalOptions } from "firebase-functions/v2";

if (getApps().length === 0) initializeApp();
// The region the application's settings name ("firebase/functionsRegion"); scripts/deploy passes
// it. Set here, before any function is defined, since every function's module imports this one.
setGlobalOptions({ region: process.env.NORVALE_FUNCTIONS_REGION || "us-central1" });

export const db = () => getFirestore();
export const auth = () => getAuth();

export const kBadRequest = "بيانات الطلب غير صالحة";

export type Caller = { uid: string; claims: Record<string, unknown> };

// The verified caller, or none: signed out, or signed in anonymously (no shop is anyone's then).
export function namedCaller(request: CallableRequest<unknown>): Caller | undefined {
  const token = request.auth?.token;
  if (!request.auth || !token) return undefined;
  if (token.firebase?.sign_in_provider === "anonymous") return undefined;
  return { uid: request.auth.uid, claims: token as unknown as Record<string, unknown> };
}

export function isMap(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

// One path segment of a document id: never a path, never a reserved name.
export function isValidSegment(id: unknown): id is string {
  return (
    typeof id === "string" &&
    id.length > 0 &&
    !id.includes("/") &&
    id !== "." &&
    id !== ".." &&
    !/^__.*__$/.test(id) &&
    Buffer.byteLength(id, "utf8") <= 1500
  );
}

// The shop, when the caller owns it.
export async function ownedShop(shopId: string, uid: string) {
  const shop = await db().doc(`shops/${shopId}`).get();
  const ownerId = shop.exists ? shop.get("ownerId") : undefined;
  return typeof ownerId === "string" && ownerId === uid ? shop : undefined;
}

// The owner, or an employee whose record is active (a record without the flag counts as active).
export async function isMember(shopId: string, uid: string): Promise<boolean> {
  const shop = await db().doc(`shops/${shopId}`).get();
  if (!shop.exists) return false;
  if (shop.get("ownerId") === uid) return true;
  const employee = await db().doc(`shops/${shopId}/employees/${uid}`).get();
  if (!employee.exists) return false;
  const active = employee.get("isActive");
  return active === undefined || active === null || active === true;
}

export async function isAdministrator(uid: string, claims: Record<string, unknown>): Promise<boolean> {
  if (!isValidSegment(uid)) return false;
  if (["admin", "isAdmin", "isSystemAdmin"].some((c) => claims[c] === true)) return true;
  const record = await db().doc(`platform_admins/${uid}`).get();
  return record.exists && record.get("isAdmin") === true;
}

export function refuse(code: ConstructorParameters<typeof HttpsError>[0], message: string): never {
  throw new HttpsError(code, message);
}

export async function recordAudit(action: string, shopId: string, uid: string): Promise<void> {
  try {
    const shop = await db().doc(`shops/${shopId}`).get();
    const name = shop.exists ? shop.get("name") : undefined;
    await db().collection("admin_audit_log").add({
      action,
      shopName: typeof name === "string" && name !== "" ? name : null,
      shopId: shopId || null,
      uid: uid || null,
      timestamp: FieldValue.serverTimestamp(),
    });
  } catch (e) {
    console.warn(`the audit entry ${action} was not written:`, e);
  }
}

// The Storage emulator is not always running beside the Functions emulator; a production
// project always has its bucket.
export function hasStorage(): boolean {
  return process.env.FUNCTIONS_EMULATOR !== "true" || !!process.env.FIREBASE_STORAGE_EMULATOR_HOST;
}
