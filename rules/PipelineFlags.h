#pragma once
// Words of the per-equipment rule pipeline: the validation flag word, the
// words its callers pass, the CommitChange flags and the step results.

#include <cstdint>

#include "catalog/PropertyFlags.h"
#include "project/PropertyIds.h"

// Validation flag word. The low 16 bits are the aspects a synced set copies afterwards.
constexpr uint32_t VALIDATE_ASPECT_MASK = 0xFFFF;
constexpr uint32_t VALIDATE_ASPECT_PROPERTIES = 0x4;
constexpr uint32_t VALIDATE_ASPECT_LABEL = 0x20;                  // label option and location
constexpr uint32_t VALIDATE_ASPECT_STATUS_LABEL_MOUNTING = 0x80;  // status, extended label, mounting
constexpr uint32_t VALIDATE_STOP_ON_FAILURE = 0x10000;
constexpr uint32_t VALIDATE_ENVIRONMENT_KIND2 = 0x20000;  // also converts user-defined items' units
constexpr uint32_t VALIDATE_RESERVED_MACROS = 0x40000;
constexpr uint32_t VALIDATE_PASS_ON = 0x80000;  // carried through untouched
constexpr uint32_t VALIDATE_REVERSE_FIRST = 0x100000;
constexpr uint32_t VALIDATE_QUIET_LIMITS = 0x200000;
// Read by the property-to-object rules: while set, a changed slot-count
// property does not re-place the option plug-ins of its group.
constexpr uint32_t VALIDATE_NO_SLOT_GROUP_PLUGINS = 0x800000;

// Words of the callers.
constexpr uint32_t VALIDATE_META_REFRESH = 0x100F;
constexpr uint32_t VALIDATE_NEW_ITEM = 0x2100F;
constexpr uint32_t VALIDATE_AFTER_LOAD = 0x8100F;
constexpr uint32_t VALIDATE_FULL = 0x11100F;
// A re-check of one item passes VALIDATE_STOP_ON_FAILURE alone.

// CommitChange flags.
constexpr uint32_t COMMIT_APPLY_PROPERTY = 0x1;
constexpr uint32_t COMMIT_REVALIDATE = 0x2;
constexpr uint32_t COMMIT_DESIGN_CHECKS = 0x8;
constexpr uint32_t COMMIT_KEEP_LINE_ITEMS = 0x100;
constexpr uint32_t COMMIT_FROM_DESIGN_VIEW = 0x400;  // the design view adds it to every change; the pipeline does not read it
constexpr uint32_t COMMIT_NO_REFRESH = 0x4000;
constexpr uint32_t COMMIT_STOP_ON_FAILURE = VALIDATE_STOP_ON_FAILURE;
constexpr uint32_t COMMIT_PASS_ON = VALIDATE_PASS_ON;
constexpr uint32_t COMMIT_CLEARS_EXPRESSIONS = 0x1000F;  // any of these empties the site's expression cache

// The other record's mark that ApplyPropertyChange clears without an item.
constexpr uint32_t PROPCHANGE_OTHER_MARK = 0x10000000;


// Results of a step, a run and a validation.
constexpr int RULE_RESULT_CHANGED = 1;
constexpr int RULE_RESULT_UNCHANGED = 0;
constexpr int RULE_RESULT_FAILED = -1;

// A validation that keeps asking for itself (a damaged project) gives up after this many runs.
constexpr int kMaxRuleRuns = 50;

// View modes of the site's design view that the pipeline compares with.
constexpr int DESIGNVIEW_MODE_DEFAULT = 1;           // also without a view
constexpr int DESIGNVIEW_MODE_NO_SYNC_QUESTION = 4;  // the synced-set question is not asked
constexpr int DESIGNVIEW_MODE_ALWAYS_REFRESH = 5;   // lines always stale, plug-in combo always told

// The plug-in combo's attention timer.
constexpr unsigned kPluginComboTimerId = 32872;
constexpr unsigned kPluginComboTimerPeriod = 20;  // ms
