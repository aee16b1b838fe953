#include "control/HalcyrinApp.h"

// The base only keeps the references; the objects are constructed right after it.
CHalcyrinApp::CHalcyrinApp() : CAppState(m_metaDataManagerObject, m_ruleLogicObject) {}

CHalcyrinApp::~CHalcyrinApp() = default;

namespace {
CHalcyrinApp s_app;
}  // namespace

CAppState& theApp = s_app;
