// TXPManifest: the component that stands for the program's visual-styles manifest.
#pragma once

#include "platform/classes.h"

namespace win {

// On Windows the manifest is a resource of the program (comctl32 version 6); under Qt the forms
// take the desktop's own style. Either way the component only stands for it.
class TXPManifest : public TComponent {
public:
    using TComponent::TComponent;
};

} // namespace win
