# The folder's one fixed-point control: the default fixed-point type.
type=fixedPoint
signed=1
wordLength=16
integerWordLength=8
label=Fixed-point
