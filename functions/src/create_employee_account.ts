import { FieldValue } from "firebase-admin/firestore";
import { onCall } from "firebase-functions/v2/https";
import { auth, db, isMap, isValidSegment, kBadRequest, namedCaller, ownedShop, recordAudit, refuse } from "./shared";

const kNotAllowed = "ليس لديك صلاحية لإضافة موظفين إلى هذا المتجر";
const kNameRequired = "اسم الموظف مطلوب";
const kBadEmail = "البريد الإلكتروني غير صحيح";
const kShortPassword = "كلمة المرور يجب أن تكون 6 أحرف على الأقل";
const kBadRole = "الدور يجب أن يكون مدير أو كاشير";
const kEmailInUse = "هذا البريد الإلكتروني مستخدم بالفعل";
const kMinPasswordLength = 6;

// A member as text; a missing member or one of another kind refuses the whole request.
function textOf(data: Record<string, unknown>, key: string): string {
  const value = data[key];
  if (typeof value !== "string") refuse("invalid-argument", kBadRequest);
  return value;
}

// The shop's owner makes an employee's sign-in account: the account, its shop claim and the
// active employee record together, or none of them.
export const createEmployeeAccount = onCall(async (request) => {
  const caller = namedCaller(request);
  if (!caller) refuse("permission-denied", kNotAllowed);
  if (!isMap(request.data)) refuse("invalid-argument", kBadRequest);
  const data = request.data;
  const shopId = textOf(data, "shopId");
  const name = textOf(data, "name").trim();
  const email = textOf(data, "email").trim();
  const password = textOf(data, "password");
  const role = textOf(data, "role");
  if (!isValidSegment(shopId)) refuse("permission-denied", kNotAllowed);
  if (!(await ownedShop(shopId, caller.uid))) refuse("permission-denied", kNotAllowed);

  if (name === "") refuse("invalid-argument", kNameRequired);
  if (email === "") refuse("invalid-argument", kBadEmail);
  if (password.length < kMinPasswordLength) refuse("invalid-argument", kShortPassword);
  if (role !== "Manager" && role !== "Cashier") refuse("invalid-argument", kBadRole);

  let uid: string;
  try {
    uid = (await auth().createUser({ email, password })).uid;
  } catch (e) {
    const code = (e as { code?: string }).code;
    if (code === "auth/email-already-exists") refuse("already-exists", kEmailInUse);
    if (code === "auth/invalid-email") refuse("invalid-argument", kBadEmail);
    if (code === "auth/invalid-password") refuse("invalid-argument", kShortPassword);
    throw e;
  }
  try {
    await auth().setCustomUserClaims(uid, { shopId });
    await db().doc(`shops/${shopId}/employees/${uid}`).set({
      id: uid,
      shopId,
      name,
      email,
      role,
      isActive: true,
      createdAt: FieldValue.serverTimestamp(),
    });
  } catch (e) {
    // An account without its record and claim would sign in to nothing: it goes again.
    console.warn(`the employee record could not be made; removing account ${uid}`);
    await auth().deleteUser(uid).catch((err) => console.warn("the account stayed:", err));
    throw e;
  }
  console.info(`employee account ${uid} made for shop ${shopId}`);
  await recordAudit("set_employee_claim", shopId, uid);
  return { success: true, employeeId: uid };
});
