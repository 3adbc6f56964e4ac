// The text a lit-html template shows, without a document: markup in the template itself is
// dropped, while values go in as they are, so markup inside a value shows as text.
/** The shape of a lit-html template result that matters here. */
interface TemplateResult {
  strings: readonly string[];
  values: readonly unknown[];
}

const MARK = "\u0000";

function isTemplate(value: unknown): value is TemplateResult {
  return (
    typeof value === "object" &&
    value !== null &&
    "strings" in value &&
    "values" in value
  );
}

function valueText(value: unknown): string {
  if (isTemplate(value)) return rawText(value);
  if (Array.isArray(value)) return value.map(valueText).join("");
  if (typeof value === "string" || typeof value === "number")
    return String(value);
  return "";
}

function rawText(template: TemplateResult): string {
  // Values inside a tag are attributes or bindings: they vanish with the tag.
  const joined = template.strings.join(`${MARK}v${MARK}`);
  const text = joined
    .replace(
      /<\/?(li|br|tr|td|th|p|div|option|ul|ol|table|label)\b[^>]*>/g,
      " ",
    )
    .replace(/<[^>]*>/g, "");
  let i = 0;
  let out = "";
  const pieces = text.split(`${MARK}v${MARK}`);
  // Count the values that sat inside tags, in order, to skip them.
  const inTag: boolean[] = [];
  let depth = false;
  for (let s = 0; s < template.strings.length; s++) {
    const str = template.strings[s]!;
    for (const ch of str) {
      if (ch === "<") depth = true;
      else if (ch === ">") depth = false;
    }
    if (s < template.values.length) inTag.push(depth);
  }
  const shown = template.values.filter((_, k) => !inTag[k]);
  for (const piece of pieces) {
    out += piece;
    if (i < shown.length) out += valueText(shown[i++]);
  }
  return out;
}

/** The template's text with its blanks run together, as a reader sees it. */
export function templateText(template: TemplateResult): string {
  return rawText(template).replace(/\s+/g, " ").trim();
}

/** The values bound to an attribute, or to ".name" a property, in order. */
export function bound(template: TemplateResult, name: string): unknown[] {
  const escaped = name.replace(/[.?@]/g, "\\$&");
  const found: unknown[] = [];
  const visit = (value: unknown): void => {
    if (Array.isArray(value)) return value.forEach(visit);
    if (!isTemplate(value)) return;
    value.values.forEach((v, k) => {
      if (new RegExp(`\\s${escaped}=["']?$`).test(value.strings[k]!))
        found.push(v);
      visit(v);
    });
  };
  visit(template);
  return found;
}
