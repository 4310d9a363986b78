#pragma once

// The value types that the named header accessors of KoDbDatabase take and give.
class KoCmColor;
class KoDbDate;
class KoGePoint2d;
class KoGePoint3d;
class KoGeVector3d;
class KoString;
