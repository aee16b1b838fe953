#pragma once
// A cell of the add-ons grid: the add-on and leaf category of its column, the
// cell's button and whether the user selected it. The grid owns its cells and
// their buttons; a row's cells are the state the add-on operations work on.

class CAddon;
class CAddonCategory;
class CPropertyButton;

class CAddonViewCol {
public:
    CAddon* m_pAddon = nullptr;
    CAddonCategory* m_pCategory = nullptr;
    CPropertyButton* m_pButton = nullptr;  // the grid's
    bool m_bSelected = false;
};
