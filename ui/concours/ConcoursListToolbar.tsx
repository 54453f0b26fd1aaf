import { IconArrowUp, IconLayoutGrid, IconList } from '@tabler/icons-react';
import { IconButton, squareButton } from '../kit/IconButton';

export type ConcoursView = 'list' | 'grid';

interface ConcoursListToolbarProps {
  /** No tournament: the view buttons are left out. */
  empty: boolean;
  view: ConcoursView;
  onView: (view: ConcoursView) => void;
  onImport: () => void;
}

/** The archive import and the two view buttons, the current one filled. */
export function ConcoursListToolbar({ empty, view, onView, onImport }: ConcoursListToolbarProps) {
  return (
    <div className="flex justify-end gap-2">
      <IconButton
        label="Importer un concours"
        tooltip
        onClick={onImport}
        className={squareButton()}
      >
        <IconArrowUp size={18} />
      </IconButton>
      {!empty && (
        <>
          <IconButton
            label="Affichage en liste"
            pressed={view === 'list'}
            onClick={() => onView('list')}
            className={squareButton(view === 'list')}
          >
            <IconList size={18} />
          </IconButton>
          <IconButton
            label="Affichage en grille"
            pressed={view === 'grid'}
            onClick={() => onView('grid')}
            className={squareButton(view === 'grid')}
          >
            <IconLayoutGrid size={18} />
          </IconButton>
        </>
      )}
    </div>
  );
}
