// The overlay canvas the layers draw their editing feedback on. The editor implements it
// over a QImage; tests record the calls.
#pragma once

class TCanvas {
public:
    virtual ~TCanvas() = default;
};
