import type { en } from './en';

type Texts<T> = { readonly [K in keyof T]: T[K] extends string ? string : Texts<T[K]> };

/** The shape every catalogue shares: the English key tree with any texts. */
export type Catalogue = Texts<typeof en>;
