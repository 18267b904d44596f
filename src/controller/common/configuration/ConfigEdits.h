#pragma once

class DeviceConfig;

// Keeps a configuration save to what the user changed. A screen encodes its controls twice: as
// the user left them (`edited`) and as they were shown right after the logger's configuration was
// loaded (`shown`). A field whose two encodings agree was not touched by the user, directly or
// through a control it depends on, so `target` keeps the value the logger sent; every field whose
// encodings differ takes the edited value. Codes a control cannot show, fields no control shows
// and values a control can only show rounded therefore go back to the logger unchanged.
namespace ConfigEdits {

void keepUnedited(DeviceConfig& target, const DeviceConfig& edited, const DeviceConfig& shown);

}  // namespace ConfigEdits
