/*
 * Creates the single settings record on first use; later calls return the same object.
 */
#include "base/launch_settings.h"

LaunchSettings& launchSettings() {
    static LaunchSettings settings;
    return settings;
}
