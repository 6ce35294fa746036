import { readDecimal } from '../inventory/amount';

/**
 * The number typed into a form field, or undefined when the field is empty.
 * Number fields hand over "" for anything they cannot read, so an unreadable
 * text counts as empty too rather than being sent as null.
 */
export function fieldNumber(text: string): number | undefined {
  if (text.trim() === '') return undefined;
  const value = readDecimal(text);
  return Number.isNaN(value) ? undefined : value;
}
