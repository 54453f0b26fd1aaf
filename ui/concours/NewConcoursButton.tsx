import { Button } from '@mantine/core';
import { IconPlus } from '@tabler/icons-react';

/** "Nouveau concours", on the home page and the all-tournaments page. */
export function NewConcoursButton({ onClick }: { onClick: () => void }) {
  return (
    <Button
      size="md"
      onClick={onClick}
      leftSection={<IconPlus size={20} />}
      className="self-start md:self-auto"
    >
      Nouveau concours
    </Button>
  );
}
