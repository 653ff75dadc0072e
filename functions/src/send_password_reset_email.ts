import { createHash } from "node:crypto";
import { onCall } from "firebase-functions/v2/https";
import { auth, db, refuse } from "./shared";

const kMaxPerWindow = 3;
const kWindowMillis = 60 * 60 * 1000;

// The reset mail in Arabic. The Admin SDK makes the link; the mail goes out as a document of the
// "mail" collection, the collection the platform's mail extension sends from.
export const sendPasswordResetEmailAr = onCall(async (request) => {
  const value = (request.data as Record<string, unknown> | null)?.email;
  if (typeof value !== "string" || value.trim() === "")
    refuse("invalid-argument", 'The argument "email" must be a non-empty text.');
  const email = value.trim();
  const key = email.toLowerCase();
  // The address itself is never a document id: its hash is.
  const limitRef = db().doc(`password_reset_limits/${createHash("sha256").update(key).digest("hex")}`);
  const now = Date.now();
  const limit = await limitRef.get();
  const sent = ((limit.exists ? limit.get("sent") : []) as unknown[])
    .filter((at): at is number => typeof at === "number" && at > now - kWindowMillis);
  if (sent.length >= kMaxPerWindow)
    refuse("resource-exhausted", "Too many password reset mails for this address; try again later.");

  let link: string | undefined;
  try {
    link = await auth().generatePasswordResetLink(email);
  } catch (e) {
    const code = (e as { code?: string }).code;
    if (code === "auth/invalid-email") refuse("invalid-argument", "The email address is badly formatted.");
    // An address no account has gets the same answer as one that has: nothing tells them apart.
    if (code !== "auth/user-not-found" && code !== "auth/email-not-found") throw e;
    console.info("no reset mail: no account has that address");
  }
  if (link) {
    await db().collection("mail").add({
      to: email,
      message: {
        subject: "إعادة تعيين كلمة المرور",
        text: `لإعادة تعيين كلمة المرور افتح هذا الرابط:\n${link}\nإذا لم تطلب ذلك فتجاهل هذه الرسالة.`,
      },
      sentBy: "sendPasswordResetEmailAr",
    });
  }
  await limitRef.set({ sent: [...sent, now] });
  return { success: true };
});
