#pragma once

class KoDbDatabase;

namespace kodb {

/// The overall scale that DIMSCALE 0 stands for outside annotation scaling: in a paper-space layout whose current
/// viewport is not the sheet, that viewport's model height per sheet height; 1 otherwise, and without the host's
/// services or a drawing (null: the working drawing).
double viewportZeroDimScale(KoDbDatabase* drawing);

} // namespace kodb
