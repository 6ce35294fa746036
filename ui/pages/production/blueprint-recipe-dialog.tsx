import { useTranslation } from 'react-i18next';
import type { BlueprintRecipe } from '../../api';
import { Modal } from '../../theme/modal';
import { formatQuantity, recipeSummary } from './blueprint-text';

/** A blueprint's recipe: what it makes, how long it takes and the materials it needs. */
export function BlueprintRecipeDialog({
  recipe,
  onClose,
}: {
  recipe: BlueprintRecipe;
  onClose: () => void;
}) {
  const { t } = useTranslation();
  const materials = recipe.materials ?? [];
  return (
    <Modal title={recipe.name} onClose={onClose} maxWidth={640}>
      <p className="bp-summary dim">{recipeSummary(recipe, t('inv.colTipo'), t('bp.time'))}</p>
      {materials.length === 0 ? (
        <p>{t('bp.noMaterials')}</p>
      ) : (
        <table className="mtable res-table">
          <thead>
            <tr>
              <th scope="col">{t('bp.part')}</th>
              <th scope="col">{t('bp.material')}</th>
              <th scope="col">{t('inventory.qty')}</th>
              <th scope="col">{t('bp.minQuality')}</th>
            </tr>
          </thead>
          <tbody>
            {materials.map((m, index) => (
              <tr key={index}>
                <td>{m.part ?? ''}</td>
                <td>{m.resource}</td>
                <td>{`${formatQuantity(m.quantity)} ${m.kind === 'item' ? t('inv.units') : 'SCU'}`}</td>
                <td>{m.min_quality ?? 0}</td>
              </tr>
            ))}
          </tbody>
        </table>
      )}
    </Modal>
  );
}
