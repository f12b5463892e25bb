type=double
label=Double
