#pragma once
// Any view with start and stop of its animation.
class CVProgressIndicator { public: virtual ~CVProgressIndicator() = default; virtual void startAnimation() = 0; virtual void stopAnimation() = 0; };
