import { useId, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { failureText, queueCraftJob, searchRecipes } from '../../api';
import type { OwnerType, Recipe } from '../../api/records';
import { craftQueueBody, type CraftQueueFields } from './craft-queue-body';
import { formatDuration } from './duration';
import { PageFormPanel, SendRow } from './page-form';
import { SearchPicker } from './search-picker';
import { SegmentedSwitch } from './segmented-switch';
import { useSearchPicker } from './use-search-picker';

const findRecipes = async (text: string) => (await searchRecipes(text)).recipes;

/** Queues a crafting job from a recipe found by name. */
export function CraftQueueForm(props: {
  id: string;
  orgId: string;
  clanName: string;
  onQueued: () => void;
}) {
  const { t } = useTranslation();
  const ids = useId();
  const picker = useSearchPicker(findRecipes);
  const [fields, setFields] = useState<CraftQueueFields>({
    owner: 'org',
    quantity: '1',
    location: '',
  });
  const [sending, setSending] = useState(false);
  const [error, setError] = useState('');
  const recipe = picker.picked;

  const set = <K extends keyof CraftQueueFields>(name: K, value: CraftQueueFields[K]) =>
    setFields((current) => ({ ...current, [name]: value }));

  const send = async () => {
    if (recipe === null) return;
    setSending(true);
    setError('');
    try {
      await queueCraftJob(props.orgId, craftQueueBody(recipe.id, fields));
    } catch (failure) {
      setError(failureText(failure));
      setSending(false);
      return;
    }
    props.onQueued();
  };

  return (
    <PageFormPanel id={props.id}>
      <SearchPicker<Recipe>
        picker={picker}
        label={t('crafting.recipe')}
        placeholder={t('crafting.search')}
        itemKey={(r) => r.id}
        itemName={(r) => r.output_name}
        resultTag={(r) => formatDuration(r.craft_time_seconds)}
        pickedTag={(r) => formatDuration(r.craft_time_seconds)}
      />
      {recipe !== null && (
        <>
          {recipe.inputs.length > 0 && (
            <div className="form-row">
              <span className="lbl" id={`${ids}-inputs`}>
                {t('crafting.inputs')}
              </span>
              <ul className="role-chips input-chips" aria-labelledby={`${ids}-inputs`}>
                {recipe.inputs.map((input, index) => (
                  <li key={`${index}-${input.catalogItemId}`} className="role-chip">
                    {`${input.name} · ${input.quantity}`}
                  </li>
                ))}
              </ul>
            </div>
          )}
          <div className="form-row">
            <span className="lbl" id={`${ids}-owner`}>
              {t('crafting.outputOwner')}
            </span>
            <SegmentedSwitch<OwnerType>
              labelId={`${ids}-owner`}
              parts={[
                { value: 'org', label: props.clanName },
                { value: 'user', label: t('inventory.me') },
              ]}
              value={fields.owner}
              onChange={(owner) => set('owner', owner)}
            />
          </div>
          <div className="grid4">
            <div className="form-row">
              <label htmlFor={`${ids}-qty`}>{t('inventory.qty')}</label>
              <input
                id={`${ids}-qty`}
                type="number"
                min={1}
                value={fields.quantity}
                onChange={(e) => set('quantity', e.target.value)}
              />
            </div>
            <div className="form-row span3">
              <label htmlFor={`${ids}-location`}>{t('inventory.location')}</label>
              <input
                id={`${ids}-location`}
                type="text"
                placeholder="Hangar · Area18"
                value={fields.location}
                onChange={(e) => set('location', e.target.value)}
              />
            </div>
          </div>
          <SendRow
            error={error}
            sending={sending}
            label={t('crafting.queue')}
            onSend={() => void send()}
          />
        </>
      )}
    </PageFormPanel>
  );
}
