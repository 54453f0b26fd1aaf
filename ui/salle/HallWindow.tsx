// The hall display window's root.
import { KitProviders } from '../shell/KitProviders';
import { EcranSallePage } from './EcranSallePage';

export default function HallWindow() {
  return (
    <KitProviders>
      <EcranSallePage />
    </KitProviders>
  );
}
