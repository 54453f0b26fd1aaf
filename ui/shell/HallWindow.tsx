// The hall display window's root: its page, under the frame's title bar. It uses nothing
// of the component kit, so it loads neither the kit nor its style sheet.
import { PageTitleProvider } from '../navigation/PageTitleContext';
import { EcranSallePage } from '../salle/EcranSallePage';
import { TitleBar } from './TitleBar';

export default function HallWindow() {
  return (
    <PageTitleProvider>
      <EcranSallePage titleBar={(bars) => <TitleBar variant="salle" {...bars} />} />
    </PageTitleProvider>
  );
}
