/* The link of a language library: its resources and nothing else. Without
   this, GNU ld adds an empty export table, an empty import table and the
   constructor lists of a C program, none of which a library of texts has. */
SECTIONS
{
  .rsrc __image_base__ + __section_alignment__ : { *(.rsrc) *(SORT(.rsrc$*)) }
  /DISCARD/ : { *(*) }
}
