// Publisher and support channels shown on the settings page. One place, so a change of
// address or number is a one-line edit.
export const ABOUT = {
  productName: 'Donnevale',
  publisher: 'Quelvane',
  website: 'https://www.donnevale.fr',
  supportEmail: 'support@donnevale.fr',
  supportPhone: '+33 1 84 60 42 17',
  supportFormUrl: 'https://www.donnevale.fr/support',
} as const;

/** The telephone number as a tel: address (digits and the leading plus only). */
export function telHref(phone: string): string {
  return 'tel:' + phone.replace(/[^\d+]/g, '');
}
