#include "project/Site.h"

#include "project/SiteDesignSet.h"

IMPLEMENT_DYNAMIC(CSite, CObject)

CSite::CSite() : m_pDesignSet(new CSiteDesignSet(this)) {}

CSite::~CSite() { delete m_pDesignSet; }
