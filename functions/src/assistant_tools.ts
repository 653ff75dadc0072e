// The tools the assistant's model is offered, its instructions for a turn, and the cleaning of an
// invoice it reports: the same as the embedded backend's, so both backends answer a turn alike.
import type { ModelTool } from "./assistant_model";

// The actions the model may propose; the owner confirms each on the machine.
export const kActionTools = ["addProduct", "addClient", "addExpense", "updatePrice", "updateStock"];
export const kReportInvoice = "reportInvoice";
// The tools the backend answers itself; they take no arguments and change nothing.
export const kTodaySales = "getTodaySales";
export const kLowStock = "getLowStockProducts";

type Schema = Record<string, unknown>;

const text = (description?: string): Schema => (description ? { type: "string", description } : { type: "string" });
const number = (description?: string): Schema => (description ? { type: "number", description } : { type: "number" });
const integer = (description?: string): Schema => (description ? { type: "integer", description } : { type: "integer" });
const oneOf = (values: string[]): Schema => ({ type: "string", enum: values });
const object = (properties: Schema, required: string[] = []): Schema =>
  required.length > 0 ? { type: "object", properties, required } : { type: "object", properties };

function invoiceSchema(): Schema {
  const textList = { type: "array", items: text() };
  const line = object({
    name: text("product name as written"),
    rawText: text("the line as read, when no name is clear"),
    unit: text(),
    quantity: number("quantity in unit"),
    unitCost: number("cost of one unit in the invoice currency"),
    suggestedRetail: number(),
    unitsPerPack: number(),
    packCount: number(),
    purchaseUnit: text("carton, box, ..."),
    uncertain: { type: "boolean" },
    partNumber: text(),
    alternateNumbers: textList,
    fitment: textList,
    expiryDate: text("ISO date"),
    batchNumber: text(),
    model: text(),
    material: text(),
  });
  return object(
    {
      supplierName: text(),
      invoiceNumber: text(),
      date: text("as written"),
      isCredit: { type: "boolean" },
      currency: oneOf(["USD", "IQD"]),
      currencyConfidence: oneOf(["high", "low"]),
      total: number(),
      tax: number(),
      items: { type: "array", items: line },
    },
    ["items"],
  );
}

// Every tool offered to the model, with the JSON schemas of their arguments.
export function allTools(): ModelTool[] {
  const expenseCategories = [
    "rent", "utilities", "salaries", "inventory", "marketing", "maintenance", "insurance", "taxes", "supplies",
    "transportation", "other",
  ];
  return [
    {
      name: "addProduct",
      description: "Propose adding a product to the catalogue.",
      parameters: object(
        {
          name: text(),
          priceRetail: number("selling price in the primary currency"),
          priceCost: number("cost price in the primary currency"),
          stock: integer("opening stock"),
          category: text(),
          unit: text(),
          partNumber: text(),
          compatibleCars: text("comma-separated"),
          expiryDate: text("ISO date"),
          batchNumber: text(),
          model: text(),
          material: text(),
        },
        ["name", "priceRetail", "priceCost"],
      ),
    },
    {
      name: "addClient",
      description: "Propose adding a client.",
      parameters: object(
        {
          name: text(),
          phone: text(),
          clientType: oneOf(["normal", "vip", "wholesale"]),
          initialDebt: number(),
          debtNote: text(),
        },
        ["name"],
      ),
    },
    {
      name: "addExpense",
      description: "Propose recording an expense paid from the cash drawer.",
      parameters: object({ amount: number(), description: text(), category: oneOf(expenseCategories) }, ["amount"]),
    },
    {
      name: "updatePrice",
      description: "Propose changing a product's selling price.",
      parameters: object(
        { product: text("the product's exact name"), tier: oneOf(["retail", "wholesale", "vip"]), price: number() },
        ["product", "price"],
      ),
    },
    {
      name: "updateStock",
      description: "Propose increasing a product's stock.",
      parameters: object(
        {
          product: text("the product's exact name"),
          delta: integer("units added"),
          newCount: integer("the count after the change"),
          cost: number("cost of one unit"),
          expiryDate: text("ISO date"),
        },
        ["product"],
      ),
    },
    { name: kReportInvoice, description: "Report the supplier invoice read from the picture, line by line.", parameters: invoiceSchema() },
    { name: kTodaySales, description: "The number and total of today's sales of the shop.", parameters: object({}) },
    { name: kLowStock, description: "Products at or below their low-stock threshold.", parameters: object({}) },
  ];
}

// The instructions of a turn: Iraqi Arabic, the shop, today's Iraq date ("yyyy-MM-dd"), actions
// as proposals.
export function systemPrompt(shopName: string, primaryCurrency: string, iraqToday: string): string {
  return (
    `انت مساعد ذكي لمحل اسمه "${shopName}" بالعراق. احچي باللهجة العراقية وبجمل قصيرة وواضحة. ` +
    `العملة الأساسية للمحل: ${primaryCurrency}. تاريخ اليوم بتوقيت العراق: ${iraqToday}.\n` +
    "أي عملية (إضافة منتج، زبون، مصروف، تعديل سعر أو مخزون) تقترحها بأداتها فقط؛ هي اقتراح يأكّدها صاحب المحل " +
    "بنفسه ولا تتنفذ بدون تأكيده، فلا تگول إنها صارت.\n" +
    "لمبيعات اليوم استعمل getTodaySales، وللمنتجات الناقصة getLowStockProducts. " +
    "إذا انبعثت صورة أو PDF لفاتورة، اقراها وارجعها بأداة reportInvoice سطر سطر، وعلّم السطر اللي ما متأكد منه " +
    "uncertain."
  );
}

// Western digits for Arabic-Indic and Persian ones, "." for the Arabic decimal sign, no group
// separators; the whole text must be a number.
function numberFromText(written: string): number | undefined {
  let s = "";
  for (const c of written.trim()) {
    const u = c.charCodeAt(0);
    if (u >= 0x0660 && u <= 0x0669) s += String(u - 0x0660);
    else if (u >= 0x06f0 && u <= 0x06f9) s += String(u - 0x06f0);
    else if (u === 0x066b) s += ".";
    else if (c === "," || u === 0x066c || c === " " || u === 0x00a0) continue;
    else s += c;
  }
  if (!/^[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?$/.test(s)) return undefined;
  const value = Number(s);
  return Number.isFinite(value) ? value : undefined;
}

// A number member: kept when a number, read when text, else dropped. False when something was dropped.
function cleanNumber(object: Record<string, unknown>, key: string): boolean {
  const value = object[key];
  if (value === undefined || value === null || typeof value === "number") return true;
  if (typeof value === "string") {
    const read = numberFromText(value);
    if (read !== undefined) {
      object[key] = read;
      return true;
    }
  }
  delete object[key];
  return false;
}

function cleanText(object: Record<string, unknown>, key: string): void {
  const value = object[key];
  if (value === undefined || value === null || typeof value === "string") return;
  if (typeof value === "number") object[key] = String(value);
  else delete object[key];
}

const kInvoiceTexts = ["supplierName", "invoiceNumber", "date", "currency", "currencyConfidence"];
const kLineTexts = ["name", "rawText", "unit", "purchaseUnit", "partNumber", "expiryDate", "batchNumber", "model", "material"];
const kLineNumbers = ["quantity", "unitCost", "suggestedRetail", "unitsPerPack", "packCount"];

const isObject = (value: unknown): value is Record<string, unknown> =>
  typeof value === "object" && value !== null && !Array.isArray(value);

// The invoice the model reported, made safe for the client's strict reading: numbers written as
// text ("12", "2.5", "١٢") become numbers, an unreadable number is dropped and its line marked
// uncertain, a text given as a number becomes text, and members of any other wrong kind go.
export function cleanedInvoice(reported: Record<string, unknown>): Record<string, unknown> {
  const invoice: Record<string, unknown> = { ...reported };
  for (const key of kInvoiceTexts) cleanText(invoice, key);
  cleanNumber(invoice, "total");
  cleanNumber(invoice, "tax");
  const lines: Record<string, unknown>[] = [];
  for (const value of Array.isArray(reported.items) ? reported.items : []) {
    if (!isObject(value)) continue;
    const line: Record<string, unknown> = { ...value };
    for (const key of kLineTexts) cleanText(line, key);
    let readable = true;
    for (const key of kLineNumbers) readable = cleanNumber(line, key) && readable;
    if (!readable) line.uncertain = true;
    lines.push(line);
  }
  invoice.items = lines;
  return invoice;
}
