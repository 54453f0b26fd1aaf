// The hall display window's root: its page, under the frame's title bar.
import { KitProviders } from '../kit/KitProviders';
import { PageTitleProvider } from '../navigation/PageTitleContext';
import { EcranSallePage } from '../salle/EcranSallePage';
import { TitleBar } from './TitleBar';

export default function HallWindow() {
  return (
    <KitProviders>
      <PageTitleProvider>
        <EcranSallePage titleBar={(bars) => <TitleBar variant="salle" {...bars} />} />
      </PageTitleProvider>
    </KitProviders>
  );
}
