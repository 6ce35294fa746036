import type { CraftJobRequest, OwnerType } from '../../api/records';
import { fieldNumber } from './field-number';

export interface CraftQueueFields {
  owner: OwnerType;
  quantity: string;
  location: string;
}

/**
 * The job to queue: an empty quantity means 1, the location goes exactly as
 * typed (spaces included) and is left out when empty. Nothing is checked.
 */
export function craftQueueBody(recipeId: string, fields: CraftQueueFields): CraftJobRequest {
  return {
    recipeId,
    outputOwnerType: fields.owner,
    quantity: fieldNumber(fields.quantity) ?? 1,
    ...(fields.location !== '' && { locationName: fields.location }),
  };
}
