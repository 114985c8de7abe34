/*
 * Feeds the engine's position to the schedule and unhooks before the members are destroyed.
 */
#include "project/EngineSchedule.h"

TEngineSchedule::TEngineSchedule(TGlobalMediaManager& engine)
    : Schedule([&engine] { return engine.GetPosition(); }), Chase(*this), engine_(engine) {
  engine_.SetScheduleHooks(this);
}

TEngineSchedule::~TEngineSchedule() { engine_.SetScheduleHooks(nullptr); }
