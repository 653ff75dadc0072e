// The model behind the assistant, on the backend's side: a service speaking the OpenAI-compatible
// chat-completions protocol, hosted or on the shop's own network.
import { defineSecret, defineString } from "firebase-functions/params";

// Where the model lives, set before deploying (see docs/cloud-backends.md). No address: the
// assistant answers that it is not set up. The key lives only in the platform's secret store.
export const modelBaseUrl = defineString("ASSISTANT_MODEL_BASE_URL", {
  default: "",
  description: "The assistant's model service (OpenAI-compatible chat completions), e.g. https://api.example.com/v1; empty: no assistant",
});
export const modelName = defineString("ASSISTANT_MODEL_NAME", {
  default: "",
  description: "The model the assistant asks, as the service names it",
});
export const modelApiKey = defineSecret("ASSISTANT_MODEL_API_KEY");

export type ModelSettings = { baseUrl: string; model: string; apiKey: string };

// The settings of this instance, or none when no usable address is set.
export function configuredModel(): ModelSettings | undefined {
  const base = modelBaseUrl.value().trim();
  if (base === "") return undefined;
  let url: URL;
  try {
    url = new URL(base);
  } catch {
    console.warn("the assistant's service address is not an address; no model is used");
    return undefined;
  }
  if (url.protocol !== "http:" && url.protocol !== "https:") {
    console.warn("the assistant's service address is not http(s); no model is used");
    return undefined;
  }
  let apiKey = "";
  try {
    apiKey = modelApiKey.value().trim();
  } catch {
    console.warn("the assistant's key could not be read; requests go without one");
  }
  return { baseUrl: base, model: modelName.value().trim(), apiKey };
}

export type ModelMessage = { role: "user" | "assistant"; text: string };
export type ModelAttachment = { bytes: Buffer; mimeType: string };
export type ModelTool = { name: string; description: string; parameters: Record<string, unknown> };
export type ModelToolCall = { id: string; name: string; arguments: Record<string, unknown> };

// What the assistant's function asks of the model for one chat turn.
export type ModelRequest = {
  systemPrompt: string;
  history: ModelMessage[]; // oldest first
  text: string; // the turn's own text (empty for a voice or invoice turn)
  pictures: ModelAttachment[];
  soundWav?: Buffer; // a voice recording
  tools: ModelTool[]; // every tool offered, read tools included
  // Tools the backend answers itself, within the turn: their answers go back to the model and
  // it goes on. A read tool takes no arguments and changes nothing.
  readTools: string[];
  answerReadTool: (name: string) => Promise<Record<string, unknown>>;
};

// The model's last word on a turn: its text and the calls of tools other than the read tools.
export type ModelAnswer = { text: string; toolCalls: ModelToolCall[] };

export type ModelFailure = "notReachable" | "timedOut" | "refused" | "unreadable";

// Why the model gave no answer. The message is for the log; it never holds the key or a body.
export class ModelError extends Error {
  constructor(
    readonly failure: ModelFailure,
    message: string,
    readonly httpStatus = 0,
  ) {
    super(message);
  }
}

export const kMaxRounds = 4;
export const kTurnBudgetMillis = 100_000;

// What the model hears back for a proposal it made: nothing was done, the owner decides.
const kProposed = { status: "proposed; the shop owner confirms or rejects it in the app" };

const isObject = (value: unknown): value is Record<string, unknown> =>
  typeof value === "object" && value !== null && !Array.isArray(value);

// A photo travels as an "image_url" part with a data address, as it came. A PDF travels whole as
// a "file" part: Node has no PDF renderer to draw its pages, so a service that reads no PDFs
// refuses the turn; bytes that are no PDF at all are refused here, before anything is sent.
function userMessage(request: ModelRequest): Record<string, unknown> {
  const parts: Record<string, unknown>[] = [];
  if (request.text !== "") parts.push({ type: "text", text: request.text });
  for (const attachment of request.pictures) {
    if (attachment.mimeType === "application/pdf") {
      if (attachment.bytes.subarray(0, 5).toString("latin1") !== "%PDF-")
        throw new ModelError("unreadable", "the PDF could not be read");
      parts.push({
        type: "file",
        file: { filename: "invoice.pdf", file_data: `data:application/pdf;base64,${attachment.bytes.toString("base64")}` },
      });
    } else {
      parts.push({ type: "image_url", image_url: { url: `data:${attachment.mimeType};base64,${attachment.bytes.toString("base64")}` } });
    }
  }
  if (request.soundWav) parts.push({ type: "input_audio", input_audio: { data: request.soundWav.toString("base64"), format: "wav" } });
  if (request.pictures.length === 0 && !request.soundWav) return { role: "user", content: request.text };
  return { role: "user", content: parts };
}

function toolDefinitions(tools: ModelTool[]) {
  return tools.map((tool) => ({
    type: "function",
    function: { name: tool.name, description: tool.description, parameters: tool.parameters },
  }));
}

function readCall(value: unknown): ModelToolCall {
  const call = isObject(value) ? value : {};
  const fn = isObject(call.function) ? call.function : {};
  if (!isObject(value) || typeof call.id !== "string" || typeof fn.name !== "string")
    throw new ModelError("unreadable", "a tool call without its id or name");
  const given = fn.arguments;
  let args: Record<string, unknown> = {};
  if (typeof given === "string" && given.trim() !== "") {
    let parsed: unknown;
    try {
      parsed = JSON.parse(given);
    } catch {
      parsed = undefined;
    }
    if (!isObject(parsed)) throw new ModelError("unreadable", "a tool call's arguments are not a JSON object");
    args = parsed;
  } else if (isObject(given)) {
    args = given;
  } else if (given !== undefined && given !== null && typeof given !== "string") {
    throw new ModelError("unreadable", "a tool call's arguments are not a JSON object");
  }
  return { id: call.id, name: fn.name, arguments: args };
}

// A model behind the OpenAI-compatible chat-completions protocol: a POST to
// <baseUrl>/chat/completions with the model, the messages, the tools as function definitions and
// "tool_choice" "auto", and "Authorization: Bearer <key>" when there is a key. Read tools are
// answered within the turn and the model asked again, at most kMaxRounds times and within
// kTurnBudgetMillis in all, so a turn ends well inside the client's own time-out. Bodies hold the
// shop's data and photos: only their sizes reach the log.
export class OpenAiCompatibleModel {
  constructor(
    private readonly settings: ModelSettings,
    private readonly now: () => number = Date.now,
  ) {}

  private async post(body: string, timeoutMillis: number): Promise<Record<string, unknown>> {
    const url = this.settings.baseUrl.replace(/\/+$/, "") + "/chat/completions";
    const headers: Record<string, string> = { "Content-Type": "application/json" };
    if (this.settings.apiKey !== "") headers.Authorization = `Bearer ${this.settings.apiKey}`;
    let response: Response;
    let answer: string;
    try {
      response = await fetch(url, { method: "POST", headers, body, signal: AbortSignal.timeout(timeoutMillis) });
      answer = await response.text();
    } catch (e) {
      if (e instanceof Error && (e.name === "TimeoutError" || e.name === "AbortError"))
        throw new ModelError("timedOut", "the model service did not answer in time");
      // The failure's name only: its text may carry the address, never a header.
      console.warn(`the model service could not be reached: ${e instanceof Error ? e.name : "unknown failure"}`);
      throw new ModelError("notReachable", "the model service could not be reached");
    }
    console.info(`model round: sent ${Buffer.byteLength(body)} bytes, got ${Buffer.byteLength(answer)} bytes, HTTP ${response.status}`);
    if (response.status < 200 || response.status > 299)
      throw new ModelError("refused", `the model service answered HTTP ${response.status}`, response.status);
    let parsed: unknown;
    try {
      parsed = JSON.parse(answer);
    } catch {
      parsed = undefined;
    }
    if (!isObject(parsed)) throw new ModelError("unreadable", "the model service's answer is not a JSON object");
    return parsed;
  }

  async answer(request: ModelRequest): Promise<ModelAnswer> {
    const deadline = this.now() + kTurnBudgetMillis;
    const messages: Record<string, unknown>[] = [{ role: "system", content: request.systemPrompt }];
    for (const message of request.history) messages.push({ role: message.role, content: message.text });
    messages.push(userMessage(request));
    const tools = toolDefinitions(request.tools);

    const out: ModelAnswer = { text: "", toolCalls: [] };
    for (let round = 1; round <= kMaxRounds; ++round) {
      const left = deadline - this.now();
      if (left <= 0) throw new ModelError("timedOut", "the turn used up its time");
      const body: Record<string, unknown> = { model: this.settings.model, messages };
      if (tools.length > 0) {
        body.tools = tools;
        body.tool_choice = "auto";
      }
      const reply = await this.post(JSON.stringify(body), left);

      const choices = Array.isArray(reply.choices) ? reply.choices : [];
      const first = choices.length > 0 && isObject(choices[0]) ? choices[0] : {};
      const message = first.message;
      if (!isObject(message)) throw new ModelError("unreadable", "the model's answer holds no message");
      const content = message.content;
      if (typeof content !== "string" && content !== null && content !== undefined)
        throw new ModelError("unreadable", "the model's text is not text");
      const callsValue = message.tool_calls;
      if (!Array.isArray(callsValue) && callsValue !== null && callsValue !== undefined)
        throw new ModelError("unreadable", "the model's tool calls are not a list");

      out.text = typeof content === "string" ? content : "";
      const reads: ModelToolCall[] = [];
      const calls: ModelToolCall[] = [];
      for (const value of Array.isArray(callsValue) ? callsValue : []) {
        const call = readCall(value);
        calls.push(call);
        if (request.readTools.includes(call.name)) reads.push(call);
        else out.toolCalls.push(call);
      }
      if (reads.length === 0 || round === kMaxRounds) {
        if (reads.length > 0) console.info(`the model still asked for data after ${kMaxRounds} rounds; the turn ends here`);
        return out;
      }

      // The model hears every call answered: the read tools with their data, the proposals with
      // the note that the owner decides.
      messages.push({ role: "assistant", content: typeof content === "string" ? content : null, tool_calls: callsValue });
      for (const call of calls) {
        const result = request.readTools.includes(call.name) ? await request.answerReadTool(call.name) : kProposed;
        messages.push({ role: "tool", tool_call_id: call.id, content: JSON.stringify(result) });
      }
    }
    return out;
  }
}
