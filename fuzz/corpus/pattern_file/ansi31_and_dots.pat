*ANSI31, ANSI Iron, Brick, Stone masonry
45, 0,0, 0,.125
*DOTS,Series of dots
0, 0,0, .03125,.0625, 0,-.0625
