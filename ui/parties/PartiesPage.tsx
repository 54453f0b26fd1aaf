// Being built.
import { PagePlaceholder } from '../shell/PagePlaceholder';

export default function PartiesPage(_props: { concoursId: number }) {
  return <PagePlaceholder />;
}
