import { useCallback, useMemo, useState } from 'react';
import { useTranslation } from 'react-i18next';
import {
  getBlueprintRecipe,
  setBlueprintOwnership,
  type Blueprint,
  type BlueprintRecipe,
} from '../../api';
import { useCurrentClan } from '../../frame/current-membership';
import { PageHeader } from '../page-header';
import { BlueprintFilterBar } from './blueprint-filter-bar';
import { BlueprintMatrix } from './blueprint-matrix';
import { BlueprintRecipeDialog } from './blueprint-recipe-dialog';
import {
  counterText,
  DEFAULT_FILTERS,
  filterBlueprints,
  memberColumns,
  ownMembershipId,
  typeList,
  withOwnership,
} from './blueprint-rules';
import { useBlueprintData } from './use-blueprint-data';

/** Who owns which blueprint in the clan of the address, and the blueprints' recipes. */
export function BlueprintsPage() {
  const { orgId } = useCurrentClan();
  // Another clan starts the page afresh: its own lists, the filters at their start.
  return <ClanBlueprints key={orgId} orgId={orgId} />;
}

function ClanBlueprints({ orgId }: { orgId: string }) {
  const { t, i18n } = useTranslation();
  const { user, isManager } = useCurrentClan();
  const { state, blueprints, setBlueprints, members } = useBlueprintData(orgId);
  const [filters, setFilters] = useState(DEFAULT_FILTERS);
  const [recipe, setRecipe] = useState<BlueprintRecipe | null>(null);

  const language = i18n.language;
  const types = useMemo(() => typeList(blueprints), [blueprints]);
  const visible = useMemo(() => filterBlueprints(blueprints, filters), [blueprints, filters]);
  const columns = useMemo(() => memberColumns(members, language), [members, language]);
  const ownId = useMemo(() => ownMembershipId(user, members), [user, members]);

  // The box changes at once; a refused change is taken back by the opposite
  // edit of the list as it then stands, leaving other clicks' changes alone.
  const toggle = useCallback(
    (blueprint: Blueprint, membershipId: string, owned: boolean) => {
      setBlueprints((list) => withOwnership(list, blueprint.id, membershipId, owned));
      setBlueprintOwnership(orgId, blueprint.id, membershipId, owned).catch(() =>
        setBlueprints((list) => withOwnership(list, blueprint.id, membershipId, !owned)),
      );
    },
    [orgId, setBlueprints],
  );

  // The dialog gives the focus back to the cell it was opened from when it closes.
  const openRecipe = useCallback(
    (blueprint: Blueprint) => {
      getBlueprintRecipe(orgId, blueprint.id).then(setRecipe, () => undefined);
    },
    [orgId],
  );

  let body;
  if (state === 'loading') body = <div className="mono dim">{t('common.loading')}</div>;
  else if (state === 'error') body = <div className="form-err">{t('common.retry')}</div>;
  else {
    body = (
      <div className="panel">
        <BlueprintMatrix
          blueprints={visible}
          columns={columns}
          ownId={ownId}
          isManager={isManager}
          onToggle={toggle}
          onOpen={openRecipe}
        />
        {visible.length === 0 && <div className="section-pad">{t('bp.empty')}</div>}
      </div>
    );
  }

  return (
    <div className="blueprints">
      <PageHeader
        title={t('nav.blueprints')}
        meta={counterText(visible.length, blueprints.length)}
      />
      <BlueprintFilterBar filters={filters} types={types} onChange={setFilters} />
      {body}
      {recipe && <BlueprintRecipeDialog recipe={recipe} onClose={() => setRecipe(null)} />}
    </div>
  );
}
