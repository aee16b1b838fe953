#pragma once
// The product catalog dialog and the loader of the catalog tree it shows.
// The dialog itself comes with the catalog dialog work; the loader serves the
// solution-wizard list without it.

class CAddItemDlg;

// Loads the client's catalog tree (misc/prodlist_<client>.mod) and appends its
// top-level nodes to the store's roots, then applies the listing to every
// root; returns 0. A file that cannot be fetched or is of another type shows
// "ERROR: Could not load product catalog." and adds no root. On the dialog's
// worker, a cancel request unwinds as CLoaderCancelled with no box and no root.
// The dialog, when given, is not told of the end yet: the load behaves as
// without one.
int LoadProductCatalog(CAddItemDlg* dialog);
