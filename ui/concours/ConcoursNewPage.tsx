// Being built.
import { PagePlaceholder } from '../shell/PagePlaceholder';

export default function ConcoursNewPage() {
  return <PagePlaceholder />;
}
