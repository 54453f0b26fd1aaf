// The hall display window's root.
import fond from '../assets/fond-ecran-salle.jpg';
import { KitProviders } from '../shell/KitProviders';
import { EcranSallePage } from './EcranSallePage';

// The welcome view's photograph is fetched and decoded with the window's code, while the
// tournament is still being read, not once the view is drawn.
const photograph = new Image();
photograph.src = fond;
photograph.decode?.().catch(() => {}); // the view's own image reports nothing either

export default function HallWindow() {
  return (
    <KitProviders>
      <EcranSallePage />
    </KitProviders>
  );
}
