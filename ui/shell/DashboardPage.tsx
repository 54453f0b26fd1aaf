// Being built: the home page.
import { DashboardPlaceholder } from './PagePlaceholder';

export function DashboardPage() {
  return <DashboardPlaceholder />;
}
