import type { OwnerType, TransferProposal } from '../../api/records';
import { fieldNumber } from './field-number';

export interface ProposalFields {
  from: OwnerType;
  to: OwnerType;
  /** A membership id, or "" for none. */
  member: string;
  quantity: string;
  scu: string;
  quality: string;
  destination: string;
}

export const EMPTY_PROPOSAL: ProposalFields = {
  from: 'user',
  to: 'org',
  member: '',
  quantity: '',
  scu: '',
  quality: '',
  destination: '',
};

/** The one check before sending; its text is the same in both languages. */
export const TO_MEMBER_REQUIRED = 'to_member_required';

export type ProposalOutcome = { body: TransferProposal } | { error: typeof TO_MEMBER_REQUIRED };

/**
 * The proposal to send. A member chosen before the destination went back to
 * the clan is not sent; empty amount fields are left out; the destination
 * goes exactly as typed. A member destination without a member sends nothing.
 */
export function transferProposal(catalogItemId: string, fields: ProposalFields): ProposalOutcome {
  const toMember = fields.to === 'user';
  if (toMember && fields.member === '') return { error: TO_MEMBER_REQUIRED };
  const quantity = fieldNumber(fields.quantity);
  const scu = fieldNumber(fields.scu);
  const quality = fieldNumber(fields.quality);
  return {
    body: {
      catalogItemId,
      fromOwnerType: fields.from,
      toOwnerType: fields.to,
      ...(toMember && { toOwnerMembershipId: fields.member }),
      ...(quantity !== undefined && { quantity }),
      ...(scu !== undefined && { scu }),
      ...(quality !== undefined && { quality }),
      ...(fields.destination !== '' && { toLocationName: fields.destination }),
    },
  };
}
