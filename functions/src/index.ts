// Norvale's backend functions: the callable functions the application calls, with the same
// checks, answers and error codes as the embedded backend's.
export { aiChat } from "./ai_chat";
export { backfillPublicMirrors } from "./backfill_public_mirrors";
export { createEmployeeAccount } from "./create_employee_account";
export { deleteUserAccount } from "./delete_user_account";
export { exportUserData } from "./export_user_data";
export { sendPasswordResetEmailAr } from "./send_password_reset_email";
