type=string
label=String
