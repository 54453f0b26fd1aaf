// Being built.
import { PagePlaceholder } from '../shell/PagePlaceholder';

export default function ConcoursEditPage(_props: { concoursId: number }) {
  return <PagePlaceholder />;
}
