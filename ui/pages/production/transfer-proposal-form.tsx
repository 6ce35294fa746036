import { useId, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { failureText, proposeTransfer, searchCatalog } from '../../api';
import type { CatalogItem, Member, OwnerType } from '../../api/records';
import { catalogResultTag } from './catalog-item-tag';
import { PageFormPanel, SendRow } from './page-form';
import { SearchPicker } from './search-picker';
import { SegmentedSwitch } from './segmented-switch';
import { EMPTY_PROPOSAL, transferProposal, type ProposalFields } from './transfer-proposal';
import { useSearchPicker } from './use-search-picker';

const findItems = async (text: string) => (await searchCatalog(text)).items;

type TextField = 'quantity' | 'scu' | 'quality' | 'destination';

/** Proposes moving a catalogue item between the clan and a member. */
export function TransferProposalForm(props: {
  id: string;
  orgId: string;
  clanName: string;
  /** Every member of the clan, pending ones included, in reply order. */
  members: readonly Member[];
  onProposed: () => void;
}) {
  const { t } = useTranslation();
  const ids = useId();
  const picker = useSearchPicker(findItems);
  const [fields, setFields] = useState<ProposalFields>(EMPTY_PROPOSAL);
  const [sending, setSending] = useState(false);
  const [error, setError] = useState('');
  const item = picker.picked;

  const set = <K extends keyof ProposalFields>(name: K, value: ProposalFields[K]) =>
    setFields((current) => ({ ...current, [name]: value }));

  const send = async () => {
    if (item === null) return;
    const outcome = transferProposal(item.id, fields);
    if ('error' in outcome) {
      setError(outcome.error);
      return;
    }
    setSending(true);
    setError('');
    try {
      await proposeTransfer(props.orgId, outcome.body);
    } catch (failure) {
      setError(failureText(failure));
      setSending(false);
      return;
    }
    props.onProposed();
  };

  const amountField = (name: TextField, label: string, type: 'number' | 'text') => (
    <div className="form-row">
      <label htmlFor={`${ids}-${name}`}>{label}</label>
      <input
        id={`${ids}-${name}`}
        type={type}
        placeholder={name === 'destination' ? 'Hangar · Area18' : undefined}
        value={fields[name]}
        onChange={(e) => set(name, e.target.value)}
      />
    </div>
  );

  return (
    <PageFormPanel id={props.id}>
      <SearchPicker<CatalogItem>
        picker={picker}
        label={t('inventory.item')}
        placeholder={t('inventory.search')}
        itemKey={(i) => i.id}
        itemName={(i) => i.name}
        resultTag={catalogResultTag}
        pickedTag={(i) => i.category}
      />
      {item !== null && (
        <>
          <div className="grid4">
            <div className="form-row span2">
              <span className="lbl" id={`${ids}-from`}>
                {t('transfers.from')}
              </span>
              <SegmentedSwitch<OwnerType>
                labelId={`${ids}-from`}
                parts={[
                  { value: 'user', label: t('inventory.me') },
                  { value: 'org', label: props.clanName },
                ]}
                value={fields.from}
                onChange={(from) => set('from', from)}
              />
            </div>
            <div className="form-row span2">
              <span className="lbl" id={`${ids}-to`}>
                {t('transfers.to')}
              </span>
              <SegmentedSwitch<OwnerType>
                labelId={`${ids}-to`}
                parts={[
                  { value: 'org', label: props.clanName },
                  { value: 'user', label: t('transfers.member') },
                ]}
                value={fields.to}
                onChange={(to) => set('to', to)}
              />
            </div>
          </div>
          {fields.to === 'user' && (
            <div className="form-row">
              <label htmlFor={`${ids}-member`}>{t('transfers.member')}</label>
              <select
                id={`${ids}-member`}
                value={fields.member}
                onChange={(e) => set('member', e.target.value)}
              >
                <option value="">—</option>
                {props.members.map((member) => (
                  <option key={member.membership_id} value={member.membership_id}>
                    {member.email}
                  </option>
                ))}
              </select>
            </div>
          )}
          <div className="grid4">
            {amountField('quantity', t('inventory.qty'), 'number')}
            {amountField('scu', 'SCU', 'number')}
            {amountField('quality', t('inventory.quality'), 'number')}
            {amountField('destination', t('transfers.dest'), 'text')}
          </div>
          <SendRow
            error={error}
            sending={sending}
            label={t('transfers.propose')}
            onSend={() => void send()}
          />
        </>
      )}
    </PageFormPanel>
  );
}
