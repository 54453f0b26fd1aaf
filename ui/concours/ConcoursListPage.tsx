// Being built.
import { PagePlaceholder } from '../shell/PagePlaceholder';

export default function ConcoursListPage() {
  return <PagePlaceholder />;
}
