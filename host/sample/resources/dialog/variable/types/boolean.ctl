# A boolean control.
type=boolean
label=Boolean
