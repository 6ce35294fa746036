import { useTranslation } from 'react-i18next';
import type { Role } from '../../api/records';

/** Chips for every role of the catalogue, in catalogue order, with Save and Cancel. */
export function RoleEditor({
  roles,
  selected,
  busy,
  onToggle,
  onSave,
  onCancel,
}: {
  roles: Role[];
  selected: readonly string[];
  busy: boolean;
  onToggle: (key: string) => void;
  onSave: () => void;
  onCancel: () => void;
}) {
  const { t } = useTranslation();
  return (
    <div className="role-edit">
      <div className="role-chips">
        {roles.map((role) => {
          const on = selected.includes(role.key);
          return (
            <button
              key={role.key}
              type="button"
              className={on ? 'role-chip on' : 'role-chip'}
              aria-pressed={on}
              onClick={() => onToggle(role.key)}
            >
              {role.label}
            </button>
          );
        })}
      </div>
      <div className="role-edit-actions">
        <button type="button" className="btn btn-sm" disabled={busy} onClick={onSave}>
          {t('workspace.save')}
        </button>
        <button type="button" className="btn btn-ghost btn-sm" onClick={onCancel}>
          {t('workspace.cancel')}
        </button>
      </div>
    </div>
  );
}
